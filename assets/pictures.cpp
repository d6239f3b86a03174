/*
 * Defines the Qt resource paths of seven pictures, the two icon sizes among them, as plain
 * character arrays.
 */
#include "assets/pictures.h"

namespace pictures {

const char kHook[] = ":/pictures/hook.gif";
const char kBall[] = ":/pictures/ball.gif";
const char kShadow[] = ":/pictures/shadow.gif";
const char kLogo[] = ":/pictures/logo.jpg";
const char kInstructions[] = ":/pictures/instructions.gif";
const char kIcon32[] = ":/pictures/icon-32.png";
const char kIcon48[] = ":/pictures/icon-48.png";

}  // namespace pictures
