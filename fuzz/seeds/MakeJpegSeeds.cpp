// Writes the JPEG fuzz target's seeds: small real images in the forms a
// camera or another encoder gives. Run by hand when the set should change:
//   c++ -std=c++20 fuzz/seeds/MakeJpegSeeds.cpp -ljpeg -o /tmp/make-seeds
//   /tmp/make-seeds fuzz/seeds/JpegDecode
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

struct Seed {
    const char* name;
    int width, height;
    int components; // 1 grey, 3 colour
    int h, v;       // the luma sampling factors: 2,2 is 4:2:0, 2,1 is 4:2:2, 1,1 is 4:4:4
    bool progressive;
    int restartRows; // 0: no restart markers
    bool optimize;
};

bool Write(const std::string& path, const Seed& s)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c {};
    jpeg_error_mgr err {};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(s.width);
    c.image_height = JDIMENSION(s.height);
    c.input_components = s.components;
    c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (s.components == 3) {
        c.comp_info[0].h_samp_factor = s.h;
        c.comp_info[0].v_samp_factor = s.v;
    }
    if (s.progressive)
        jpeg_simple_progression(&c);
    c.restart_in_rows = s.restartRows;
    c.optimize_coding = s.optimize ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(std::size_t(s.width * s.components));
    while (c.next_scanline < c.image_height) {
        int y = int(c.next_scanline);
        for (int x = 0; x < s.width; ++x)
            for (int k = 0; k < s.components; ++k)
                row[std::size_t(x * s.components + k)] = JSAMPLE((x * 37 + y * 11 + k * 85 + (x ^ y) * 5) & 0xFF);
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Odd sizes, so partial blocks and MCUs at the right and top edges are in.
    const Seed seeds[] = {
        { "baseline-420", 21, 13, 3, 2, 2, false, 0, false },
        { "baseline-422", 19, 9, 3, 2, 1, false, 0, false },
        { "baseline-444", 17, 11, 3, 1, 1, false, 0, true },
        { "progressive-420", 23, 17, 3, 2, 2, true, 0, false },
        { "progressive-444", 9, 15, 3, 1, 1, true, 0, false },
        { "restart-420", 40, 33, 3, 2, 2, false, 1, false },
        { "restart-444-progressive", 24, 24, 3, 1, 1, true, 1, false },
        { "grey", 13, 7, 1, 1, 1, false, 0, false },
    };
    for (const auto& s : seeds)
        if (!Write(std::string(argv[1]) + "/" + s.name + ".jpg", s))
            return 1;
    return 0;
}
