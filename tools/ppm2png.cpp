// Converts the binary PPM images that `vxrecords preview` writes into PNG,
// for looking at them: ppm2png <in.ppm> <out.png>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: ppm2png <in.ppm> <out.png>\n", stderr);
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    int width = 0, height = 0, maxval = 0;
    bool header = std::fscanf(in, "P6 %d %d %d", &width, &height, &maxval) == 3 &&
                  std::fgetc(in) != EOF && width > 0 && height > 0 && width <= 4096 &&
                  height <= 4096 && maxval == 255;
    std::vector<unsigned char> rgb(header ? static_cast<size_t>(width) * height * 3 : 0);
    bool complete = header && std::fread(rgb.data(), 1, rgb.size(), in) == rgb.size();
    std::fclose(in);
    if (!complete) {
        std::fprintf(stderr, "%s: not a complete 8-bit binary PPM\n", argv[1]);
        return 1;
    }
    if (!stbi_write_png(argv[2], width, height, 3, rgb.data(), width * 3)) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
