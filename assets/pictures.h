#pragma once

// Resource paths of the pictures compiled into the program.
namespace pictures {

extern const char kHook[];          // Image1, 23 x 37, thread tip at (11, 35)
extern const char kBall[];          // Img_ball, 27 x 27
extern const char kShadow[];        // Img_ten, 35 x 20
extern const char kLogo[];          // Image3, 78 x 60
extern const char kInstructions[];  // Image2, 445 x 664
extern const char kIcon32[];        // window icon, 16 colours
extern const char kIcon48[];        // the same icon for larger sizes

}  // namespace pictures
