// The script that the menus run: the program when it is there, else the removal of the
// menus that would otherwise do nothing, said in a notification.
#include <cstdint>
#include <cstring>

#include "shell/DesktopFiles.h"
#include "shell/Xdg.h"

namespace qrvn::desktop {
namespace {

constexpr const char* kScript = R"SH(#!/bin/sh
# {marker}
# The file-manager menus run the program through this script. Once the program is gone
# (its package removed, its build deleted) they would do nothing: this takes them away
# instead, and says so.
program={exe}
if [ -x "$program" ]; then
    exec "$program" "$@"
fi
umask 077
ours={marker_word}
for f in {owned}; do
    if [ -f "$f" ] && grep -qF -- "$ours" "$f"; then
        rm -f -- "$f"
    fi
done
# The icons, each only while it holds what we wrote (its POSIX checksum and size).
ours_unchanged() {
    [ -f "$1" ] && [ ! -L "$1" ] && [ "$(cksum < "$1" 2>/dev/null)" = "$2" ] && rm -f -- "$1"
}
{written}

# Replaces $1 by what the filter in $2 makes of it, or removes it when the filter exits 3.
rewrite() {
    target=$(readlink -f -- "$1") || return
    [ -f "$target" ] || return
    tmp=$(mktemp "$target.XXXXXX") || return
    awk -F '\t' "$2" "$target" > "$tmp"
    case $? in
        0) chmod --reference="$target" "$tmp" && mv -f -- "$tmp" "$target" ;;
        3) rm -f -- "$tmp" "$target" ;;
        *) rm -f -- "$tmp" ;;
    esac
}
# Thunar's file: our actions go, every other line stays.
rewrite {thunar} '
/^[ \t]*<action>[ \t]*$/ { block = $0 "\n"; open = 1; next }
open {
    block = block $0 "\n"
    if ($0 ~ /<\/action>/) {
        if (block !~ /<unique-id>quorvane-(encrypt|decrypt|decrypt-folders|list|list-folders)<\/unique-id>/)
            printf "%s", block
        open = 0
    }
    next
}
{ print }
END { if (open) printf "%s", block }'
# The key store: the association and the verbs go, the settings stay; no settings, no file.
rewrite {keys} '
NR == 1 { print; next }
$1 == "K" { drop = $2 == "HKEY_CLASSES_ROOT" || index(tolower($3), "software\\\\classes") == 1 }
!drop { print; if ($1 == "V") values++ }
END { exit values ? 0 : 3 }'

data={data}
if command -v update-mime-database >/dev/null 2>&1 && [ -d "$data/mime/packages" ]; then
    update-mime-database "$data/mime" >/dev/null 2>&1
fi
if command -v update-desktop-database >/dev/null 2>&1 && [ -d "$data/applications" ]; then
    update-desktop-database "$data/applications" >/dev/null 2>&1
fi
if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$data/icons/hicolor/icon-theme.cache" ]; then
    gtk-update-icon-cache --quiet --force --ignore-theme-index "$data/icons/hicolor" >/dev/null 2>&1
fi
rm -f -- {self}
# The folders that installing made, once empty, and Thunar's file if we made it and it
# holds nothing else; then the record of them.
record={record}
if [ -f "$record" ]; then
    sort -r -- "$record" | while IFS= read -r p; do
        if [ "$p" = {thunar} ] && [ "$(cat -- "$p" 2>/dev/null)" = '{empty_thunar}' ]; then
            rm -f -- "$p"
        elif [ -d "$p" ]; then
            rmdir -- "$p" 2>/dev/null
        fi
    done
    rm -f -- "$record"
fi
rmdir -- "${self%/*}" "${record%/*}" 2>/dev/null

title='Quorvane Encryptor is no longer installed'
body='Its ENCRYPT and DE-CRYPT menu items have been removed. A running Thunar shows the change after it restarts.'
if command -v notify-send >/dev/null 2>&1 &&
    notify-send -a 'Quorvane Encryptor' -i dialog-information -- "$title" "$body"; then
    :
elif command -v gdbus >/dev/null 2>&1 &&
    gdbus call --session --dest org.freedesktop.Notifications \
        --object-path /org/freedesktop/Notifications \
        --method org.freedesktop.Notifications.Notify -- \
        "'Quorvane Encryptor'" 0 "'dialog-information'" "'$title'" "'$body'" '[]' '{}' -1 \
        >/dev/null 2>&1; then
    :
elif command -v kdialog >/dev/null 2>&1 && kdialog --title "$title" --passivepopup "$body" 10; then
    :
else
    printf '%s: %s\n' "$title" "$body" >&2
fi
exit 1
)SH";

// What POSIX cksum prints for the bytes on its standard input: the CRC and the length.
std::string Cksum(const std::string& bytes) {
    // The CRC is built one byte at a time: each byte is folded into the top eight bits, then
    // shifted through most significant bit first.
    uint32_t crc = 0;
    auto add = [&crc](uint8_t byte) {
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    };
    for (const char c : bytes) add(static_cast<uint8_t>(c));
    // After the data come the length's bytes, lowest first and only as many as it needs: 300 bytes
    // adds 44 then 1, while empty input adds none.
    for (uint64_t n = bytes.size(); n != 0; n >>= 8) add(static_cast<uint8_t>(n & 0xFF));
    // The complemented CRC and the byte count joined by a space, the form cksum prints for
    // standard input, which ours_unchanged compares as one whole string.
    return std::to_string(~crc) + " " + std::to_string(bytes.size());
}

}  // namespace

// Every path goes into the script shell-quoted. kEmptyThunarFile must end in a newline, since its
// last character is dropped to match what $(cat) yields, and it goes in unquoted between the
// script's own single quotes.
std::string MenuCommandText(const std::string& exe, const MenuFiles& files) {
    // $(cat) drops the final newline; the skeleton holds no quote.
    std::string empty = kEmptyThunarFile;
    empty.pop_back();
    std::string owned;
    // The owned files become one space-separated list of quoted words for the script's for loop.
    for (const auto& f : files.owned) owned += (owned.empty() ? "" : " ") + xdg::ShellQuote(f);
    std::string written;
    // One ours_unchanged call per written file, with its quoted path and the quoted cksum line of
    // the bytes that were written, so a file changed since then is left alone.
    for (const auto& [path, bytes] : files.written)
        written +=
            "ours_unchanged " + xdg::ShellQuote(path) + " " + xdg::ShellQuote(Cksum(*bytes)) + "\n";
    // The marker goes in raw inside a shell comment and quoted as the grep pattern; thunar and
    // keys name the files the two awk filters rewrite.
    return xdg::Fill(kScript, {{"marker", kMarker},
                               {"marker_word", xdg::ShellQuote(kMarker)},
                               {"exe", xdg::ShellQuote(exe)},
                               {"owned", owned},
                               {"written", written},
                               {"thunar", xdg::ShellQuote(files.thunar)},
                               {"keys", xdg::ShellQuote(files.keyStore)},
                               {"data", xdg::ShellQuote(files.data)},
                               {"self", xdg::ShellQuote(files.self)},
                               {"record", xdg::ShellQuote(files.record)},
                               {"empty_thunar", empty}});
}

}  // namespace qrvn::desktop
