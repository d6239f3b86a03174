#pragma once

// The pictures compiled into the program, and the words of the instructions,
// by their resource paths: the one list of them, from which
// CMakeLists.txt beside this file makes the resource file.
namespace pictures {

inline constexpr char kHook[] = ":/pictures/hook.gif";                  // Image1, 23 x 37, thread tip at (11, 35)
inline constexpr char kBall[] = ":/pictures/ball.gif";                  // Img_ball, 27 x 27
inline constexpr char kShadow[] = ":/pictures/shadow.gif";              // Img_ten, 35 x 20
inline constexpr char kLogo[] = ":/pictures/logo.jpg";                  // Image3, 78 x 60
inline constexpr char kInstructionsText[] = ":/pictures/instructions.txt";  // the words Image2 sets
inline constexpr char kIcon32[] = ":/pictures/icon-32.png";             // window icon, 16 colours
inline constexpr char kIcon48[] = ":/pictures/icon-48.png";             // the same icon for larger sizes

}  // namespace pictures
