# Writes OUT, a C++ source holding the SVG and the PNGs drawn from it, so that the program
# installs its icons without looking for files beside the executable.
#   cmake -DSVG=... -DPNG_DIR=... -DSIZES="16;22;..." -DOUT=... -P EmbedIcons.cmake
function(bytes_of file var)
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
    # Sixteen bytes a line.
    string(REGEX REPLACE "((0x..,){16})" "\\1\n    " hex "${hex}")
    set(${var} "${hex}" PARENT_SCOPE)
endfunction()

bytes_of(${SVG} svg)
set(arrays "constexpr unsigned char kSvg[] = {\n    ${svg}\n};\n")
set(entries "")
foreach(size IN LISTS SIZES)
    bytes_of(${PNG_DIR}/${size}.png png)
    string(APPEND arrays "constexpr unsigned char kPng${size}[] = {\n    ${png}\n};\n")
    string(APPEND entries "        {${size}, Text(kPng${size}, sizeof kPng${size})},\n")
endforeach()

file(WRITE ${OUT}.tmp "// Generated at build time from shell/icons/quorvane.svg; edit that file instead.
#include <string>
#include <vector>

#include \"shell/DesktopExporter.h\"

namespace qrvn {
namespace {

${arrays}
std::string Text(const unsigned char* bytes, size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

}  // namespace

const std::string& QuorvaneIconSvg() {
    static const std::string svg = Text(kSvg, sizeof kSvg);
    return svg;
}

const std::vector<IconBitmap>& QuorvaneIconBitmaps() {
    static const std::vector<IconBitmap> bitmaps = {
${entries}    };
    return bitmaps;
}

}  // namespace qrvn
")
# An unchanged source is not compiled again.
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
