// Turns the files in data/ into C++ definitions for the build.
//
//   novaris-embed --logo     data/logo.png     out.cpp   LogoMask
//   novaris-embed --font     data/font8x8.png  out.cpp   RomFont8x8()
//   novaris-embed --text-font data/font8x16.png out.cpp  TextFont8x16()
//   novaris-embed --adverts  data/adverts.txt  out.cpp   TextTable
//   novaris-embed --farewell data/farewell.txt out.cpp   CreditsLine, CallLine
//   novaris-embed --song     data/song.hsc     out.cpp   Song
//
// Every input is checked for the size and form the intro relies on, so a
// bad edit of a data file stops the build with a message instead of
// showing garbage.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "band/band.h"
#include "driver/intro.h"
#include "hosts/shared/text_font.h"
#include "picture/frame.h"
#include "platform/music.h"
#include "platform/platform.h"

namespace {

// Callers rely on this never returning: they go on after a failed check without a return of their
// own. The exit status 1 stops the build, while wrong usage in main gives 2.
[[noreturn]] void Fail(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "novaris-embed: %s: %s\n", file.c_str(), what.c_str());
  std::exit(1);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  // Binary mode keeps the bytes as they are, with no line-end translation, which the song's exact
  // size check needs.
  std::ifstream in(path, std::ios::binary);
  // Without this check a missing file would look like an empty one and be reported later as having
  // the wrong size.
  if (!in) Fail(path, "cannot be read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a PNG as one byte per pixel: 1 where the pixel is not black.
std::vector<uint8_t> ReadBitmap(const std::string& path, unsigned width, unsigned height) {
  // The simplified libpng API wants the structure zeroed and the version set before the first
  // call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) Fail(path, image.message);
  // Checked before any pixel is decoded. From here on the size is known to be the caller's, so the
  // loops can index by width and height.
  if (image.width != width || image.height != height) {
    png_image_free(&image);
    Fail(path, "must be " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer from it: three bytes a pixel,
  // whatever the file's own format.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // Row stride 0 means rows packed without gaps, so pixel i starts at byte 3 * i below.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) Fail(path, image.message);
  std::vector<uint8_t> bits(width * height);
  for (size_t i = 0; i < bits.size(); ++i) {
    // One channel above zero is enough: (0, 0, 1) already counts as set.
    bits[i] = (rgb[3 * i] | rgb[3 * i + 1] | rgb[3 * i + 2]) != 0 ? 1 : 0;
  }
  return bits;
}

// Splits at '\n' only and leaves the line end out. A '\r' stays in its line, where the callers'
// length or character checks stop it. An empty file gives no lines.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t b : bytes) {
    if (b == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(b));
    }
  }
  // Characters left over here belong to a line that was never pushed; failing keeps it from being
  // dropped silently.
  if (!line.empty()) Fail(path, "the last line has no line end");
  return lines;
}

std::string ByteList(const std::vector<uint8_t>& bytes) {
  std::ostringstream out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The cast makes the stream print a number instead of a character. A new line starts before
    // every 20th value, the first included, and the comma after the last value is allowed in an
    // initialiser.
    out << (i % 20 == 0 ? "\n   " : "") << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  return out.str();
}

// A length-prefixed string: one length byte, then the characters.
std::vector<uint8_t> Prefixed(const std::string& text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() + 1);
  // One byte counts to 255 and a longer text would wrap (300 would be stored as 44), so Adverts
  // and Farewell check lengths before calling this.
  bytes.push_back(static_cast<uint8_t>(text.size()));
  for (char c : text) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

void CheckPrintable(const std::string& path, size_t lineNo, const std::string& text) {
  for (char c : text) {
    // Bytes of 128 and over are caught whether char is signed or not: they are either negative and
    // below 32, or above 126.
    if (c < 32 || c > 126) {
      Fail(path, "line " + std::to_string(lineNo) + " holds a character outside 32-126");
    }
  }
}

std::string Logo(const std::string& path) {
  std::vector<uint8_t> mask = ReadBitmap(path, kScreenWidth, kLogoRows);
  mask.push_back(0);  // two zero bytes close the mask
  mask.push_back(0);
  // The include is part of the output for a reason: in C++ a const at namespace scope is local to
  // its file unless an earlier declaration makes it extern.
  return "#include \"picture/frame.h\"\n\nconst uint8_t LogoMask[kLogoMaskBytes] = {" +
         ByteList(mask) + "\n};\n";
}

// A sheet of 8-pixel-wide glyphs, 16 a row; glyph c's top-left pixel is at
// ((c % 16) * 8, (c / 16) * height). One byte a glyph row, bit 7 leftmost.
std::vector<uint8_t> GlyphSheet(const std::string& path, unsigned glyphs, unsigned height) {
  const unsigned width = 16 * 8;
  // The division comes first and gives the rows of glyphs, so the count must be a multiple of 16;
  // a remainder would have no pixels in the sheet. 256 glyphs of height 16 need 128 x 256 pixels.
  std::vector<uint8_t> pixels = ReadBitmap(path, width, glyphs / 16 * height);
  std::vector<uint8_t> font(size_t{glyphs} * height);
  for (unsigned c = 0; c < glyphs; ++c) {
    for (unsigned row = 0; row < height; ++row) {
      uint8_t byte = 0;
      for (unsigned bit = 0; bit < 8; ++bit) {
        // For glyph 65 at height 16, the column is 1 and the row 4, so x runs from 8 to 15 and y
        // from 64 to 79.
        unsigned x = (c % 16) * 8 + bit, y = (c / 16) * height + row;
        if (pixels[y * width + x]) byte |= static_cast<uint8_t>(0x80 >> bit);
      }
      // Glyphs follow each other whole: glyph c takes the height bytes from c * height on.
      font[c * height + row] = byte;
    }
  }
  return font;
}

// The array stays private to the generated file; other code reaches it through the function, as in
// TextFont.
std::string Font(const std::string& path) {
  std::vector<uint8_t> font = GlyphSheet(path, kRomFontGlyphs, 8);
  return "#include \"platform/platform.h\"\n\nnamespace {\nconst uint8_t kRomFont[kRomFontBytes] = "
         "{" +
         ByteList(font) +
         "\n};\n}  // namespace\n\nconst uint8_t* RomFont8x8() { return kRomFont; }\n";
}

std::string TextFont(const std::string& path) {
  std::vector<uint8_t> font = GlyphSheet(path, kTextFontGlyphs, kTextFontHeight);
  return "#include \"hosts/shared/text_font.h\"\n\nnamespace {\nconst uint8_t "
         "kTextFont[kTextFontBytes] = {" +
         ByteList(font) +
         "\n};\n}  // namespace\n\nconst uint8_t* TextFont8x16() { return kTextFont; }\n";
}

std::string Adverts(const std::string& path) {
  std::vector<std::string> lines = ReadLines(path);
  // The count must match exactly, since with fewer lines the remaining entries of TextTable would
  // be null pointers.
  if (lines.size() != kTextRows) {
    Fail(path, "must hold " + std::to_string(kTextRows) + " lines, one per advert row");
  }
  std::string out = "#include \"band/band.h\"\n\nnamespace {\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].size() > kMaxLineChars) {
      Fail(path, "line " + std::to_string(i + 1) + " is over " + std::to_string(kMaxLineChars) +
                     " characters");
    }
    CheckPrintable(path, i + 1, lines[i]);
    // Each row becomes an array of its own, as long as its text plus the length byte. An empty
    // line is allowed and becomes the single byte 0.
    out += "const uint8_t kRow" + std::to_string(i) + "[] = {" + ByteList(Prefixed(lines[i])) +
           "\n};\n";
  }
  out += "}  // namespace\n\nconst uint8_t* const TextTable[kTextRows] = {\n";
  // A second pass, because the table can only name arrays that are already defined above it.
  for (size_t i = 0; i < lines.size(); ++i) out += "    kRow" + std::to_string(i) + ",\n";
  return out + "};\n";
}

std::string Farewell(const std::string& path) {
  std::vector<std::string> lines = ReadLines(path);
  if (lines.size() != 2) Fail(path, "must hold 2 lines: the credits and the call line");
  // An exact length, not a limit: the array is declared with one byte more than this for the
  // length, and a shorter text would be filled up with zeros.
  if (lines[0].size() != kCreditsChars) {
    Fail(path, "the credits line must be " + std::to_string(kCreditsChars) + " characters");
  }
  if (lines[1].size() != kCallChars) {
    Fail(path, "the call line must be " + std::to_string(kCallChars) + " characters");
  }
  CheckPrintable(path, 1, lines[0]);
  CheckPrintable(path, 2, lines[1]);
  return "#include \"driver/intro.h\"\n\nconst uint8_t CreditsLine[kCreditsChars + 1] = {" +
         ByteList(Prefixed(lines[0])) + "\n};\n\nconst uint8_t CallLine[kCallChars + 1] = {" +
         ByteList(Prefixed(lines[1])) + "\n};\n";
}

std::string Song(const std::string& path) {
  std::vector<uint8_t> song = ReadFile(path);
  // Only the size is checked; the contents go into the array byte for byte.
  if (song.size() != kSongBytes) {
    Fail(path,
         "must be " + std::to_string(kSongBytes) + " bytes (128 instruments, orders, 5 patterns)");
  }
  return "#include \"music/song.h\"\n\nconst uint8_t Song[kSongBytes] = {" + ByteList(song) +
         "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(
        stderr,
        "usage: novaris-embed --logo|--font|--text-font|--adverts|--farewell|--song IN OUT\n");
    return 2;
  }
  std::string mode = argv[1], in = argv[2], out = argv[3];
  std::string source;
  if (mode == "--logo")
    source = Logo(in);
  else if (mode == "--font")
    source = Font(in);
  else if (mode == "--text-font")
    source = TextFont(in);
  else if (mode == "--adverts")
    source = Adverts(in);
  else if (mode == "--farewell")
    source = Farewell(in);
  else if (mode == "--song")
    source = Song(in);
  else
    Fail(mode, "unknown kind of data");
  // Opened only once the whole source is built, so input that fails a check leaves an existing
  // output file untouched.
  std::ofstream file(out, std::ios::binary);
  file << "// Generated by novaris-embed from " << in << "; edit that file instead.\n" << source;
  if (!file) Fail(out, "cannot be written");
  return 0;
}
