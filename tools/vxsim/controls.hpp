#pragma once
// The device's controls as the surface sends them, and the pad lights as the
// menus send them back.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vxsim {

using bytes = std::vector<std::uint8_t>;

// Note numbers of pads 1 to 16 (index 0 to 15).
inline constexpr std::array<std::uint8_t, 16> PAD_NOTES = {37, 36, 42, 82, 40, 38, 46, 44,
                                                           48, 47, 45, 43, 49, 55, 51, 53};

enum class button { shift, stop, b1, b3 };

// "shift", "stop", "b1", "b3".
std::optional<button> button_named(std::string_view name);

// One step of the encoder per message: forward for steps > 0.
bytes encoder_turn(int steps);
// The encoder pushed and let go.
bytes encoder_push();
// Pad index 0..15 hit with a velocity 1..127, then released.
bytes pad_hit(int index, int velocity);
bytes button_press(button b);
bytes button_release(button b);

// A pad light: the colour channels as sent, 0..127 each.
struct pad_colour {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const pad_colour&) const = default;
};

// Reads the system exclusive messages the menus write, byte by byte.
class light_reader {
public:
    struct result {
        bool init = false;         // the initialisation message
        std::optional<int> pad;    // a pad colour message: the pad index
        pad_colour colour;
    };
    // A finished message, when b completes one.
    std::optional<result> feed(std::uint8_t b);

private:
    bytes message_;
    bool inside_ = false;
};

} // namespace vxsim
