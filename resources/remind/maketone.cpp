// Writes the reminder's alert tone as a 16-bit mono WAV file: two short
// rising beeps with soft edges.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr int kRate = 44100;

void putLe(std::ofstream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

void beep(std::vector<std::int16_t>& samples, double hertz, double seconds)
{
    const int count = static_cast<int>(seconds * kRate);
    const int edge = kRate / 100;   // 10 ms fade in and out against clicks
    for (int i = 0; i < count; ++i) {
        const double gain = std::min({1.0, double(i) / edge, double(count - i) / edge});
        const double value = std::sin(2.0 * M_PI * hertz * i / kRate) * 0.6 * gain;
        samples.push_back(static_cast<std::int16_t>(value * 32767));
    }
}

void pause(std::vector<std::int16_t>& samples, double seconds)
{
    samples.insert(samples.end(), static_cast<std::size_t>(seconds * kRate), 0);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s out.wav\n", argv[0]);
        return 2;
    }
    std::vector<std::int16_t> samples;
    beep(samples, 880.0, 0.22);
    pause(samples, 0.08);
    beep(samples, 1175.0, 0.32);
    pause(samples, 0.1);

    std::ofstream out(argv[1], std::ios::binary);
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    putLe(out, 36 + data, 4);
    out.write("WAVEfmt ", 8);
    putLe(out, 16, 4);          // format block size
    putLe(out, 1, 2);           // PCM
    putLe(out, 1, 2);           // mono
    putLe(out, kRate, 4);
    putLe(out, kRate * 2, 4);   // bytes per second
    putLe(out, 2, 2);           // bytes per frame
    putLe(out, 16, 2);          // bits per sample
    out.write("data", 4);
    putLe(out, data, 4);
    for (std::int16_t sample : samples)
        putLe(out, static_cast<std::uint16_t>(sample), 2);
    return out ? 0 : 1;
}
