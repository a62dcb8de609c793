// Nautilus and Caja scripts: the same format, each file manager with its own variable.
#include "shell/DesktopFiles.h"
#include "shell/Xdg.h"

namespace qrvn::desktop {
namespace {

// The doubled brace in ${{paths}:-} survives Fill as a literal brace, so a pathsVariable of X
// yields ${X:-} and ${X}. The counted loop then rotates all arguments once, turning each relative
// path into $PWD/path (a PWD of / gives /path).
constexpr const char* kScript = R"(#!/bin/sh
# {marker}
# The file manager passes the selected files as arguments; its paths variable
# stands in when it passes none. Each path stays one argument.
if [ "$#" -eq 0 ] && [ -n "${{paths}:-}" ]; then
    while IFS= read -r f; do
        [ -n "$f" ] && set -- "$@" "$f"
    done <<EOF
${paths}
EOF
fi
[ "$#" -gt 0 ] || exit 0
n=$#
while [ "$n" -gt 0 ]; do
    f=$1
    shift
    case $f in
        /*) ;;
        *) f=${PWD%/}/$f ;;
    esac
    set -- "$@" "$f"
    n=$((n - 1))
done
exec {exe} {option} "$@"
)";

}  // namespace

// option goes into the script unquoted, so the shell splits and reads it as words.
std::string ScriptText(const Command& c, const std::string& pathsVariable) {
    return xdg::Fill(kScript, {{"marker", kMarker},
                               {"paths", pathsVariable},
                               {"exe", xdg::ShellQuote(c.exe)},
                               {"option", c.option}});
}

}  // namespace qrvn::desktop
