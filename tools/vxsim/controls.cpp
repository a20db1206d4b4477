/*
 * Builds the MIDI bytes for control actions and recognises light messages in the bytes coming
 * back. The building functions work from constants and the button table and keep no state.
 * light_reader gathers bytes across calls of feed, so one stream needs one reader and its bytes in
 * order.
 */
#include "controls.hpp"

#include <algorithm>

namespace vxsim {

namespace {

constexpr std::uint8_t NOTE_ON = 0x90, NOTE_OFF = 0x80, PAD_ON = 0x99, PAD_OFF = 0x89;
constexpr std::uint8_t CONTROL = 0xB0, ENCODER = 0x64, PUSH = 0x6F;

struct named_button {
    std::string_view name;
    button b;
    std::uint8_t note;
};

constexpr named_button BUTTONS[] = {
    {"shift", button::shift, 0x31},
    {"stop", button::stop, 0x51},
    {"b1", button::b1, 0x0C},
    {"b3", button::b3, 0x0E},
};

// Every button value needs a row in BUTTONS, because the search result is dereferenced without a
// check for the end.
std::uint8_t note_of(button b) {
    return std::find_if(std::begin(BUTTONS), std::end(BUTTONS),
                        [b](const named_button& n) { return n.b == b; })
        ->note;
}

constexpr std::uint8_t SYSEX_HEAD[] = {0xF0, 0x47, 0x7F, 0x5C};
constexpr std::uint8_t INIT = 0x42, PAD_COLOUR = 0x65;

} // namespace

std::optional<button> button_named(std::string_view name) {
    for (const named_button& n : BUTTONS)
        if (n.name == name) return n.b;
    return std::nullopt;
}

bytes encoder_turn(int steps) {
    bytes out;
    // Two steps back give B0 64 7F twice; zero steps give no bytes.
    for (int i = 0; i < std::abs(steps); i++)
        out.insert(out.end(), {CONTROL, ENCODER, std::uint8_t(steps > 0 ? 0x01 : 0x7F)});
    return out;
}

bytes encoder_push() { return {NOTE_ON, PUSH, 0x7F, NOTE_ON, PUSH, 0x00}; }

bytes pad_hit(int index, int velocity) {
    std::uint8_t note = PAD_NOTES.at(std::size_t(index));
    // Velocity 0 would read as a release in MIDI, so the hit carries at least 1.
    return {PAD_ON, note, std::uint8_t(std::clamp(velocity, 1, 127)), PAD_OFF, note, 0x00};
}

bytes button_press(button b) { return {NOTE_ON, note_of(b), 0x7F}; }
bytes button_release(button b) { return {NOTE_OFF, note_of(b), 0x00}; }

std::optional<light_reader::result> light_reader::feed(std::uint8_t b) {
    // A new start byte drops an unfinished message.
    if (b == 0xF0) {
        message_.clear();
        inside_ = true;
    }
    if (!inside_) return std::nullopt;
    message_.push_back(b);
    if (b != 0xF7) return std::nullopt;
    inside_ = false;
    const bytes& m = message_;
    if (m.size() < 8 || !std::equal(std::begin(SYSEX_HEAD), std::end(SYSEX_HEAD), m.begin()))
        return std::nullopt;
    result r;
    if (m[4] == INIT && m.size() == 8) {
        r.init = true;
        return r;
    }
    // The 4 counts the pad index and three colour bytes before F7.
    if (m[4] == PAD_COLOUR && m.size() == 12 && m[5] == 0 && m[6] == 4 && m[7] < 16) {
        r.pad = m[7];
        r.colour = {m[8], m[9], m[10]};
        return r;
    }
    return std::nullopt;
}

} // namespace vxsim
