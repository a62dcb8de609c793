#include "shell/DesktopExporter.h"

namespace qrvn {

// Kept byte for byte equal to shell/icons/quorvane.svg (a test compares them), so that the
// program installs its icon without looking for files beside the executable.
const std::string& QuorvaneIconSvg() {
    static const std::string svg = R"SVG(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <title>Quorvane Encryptor</title>
  <path d="M14 4h26l12 12v44H14z" fill="#eef2f7" stroke="#3b4a5a" stroke-width="2" stroke-linejoin="round"/>
  <path d="M40 4v12h12" fill="#d5dde8" stroke="#3b4a5a" stroke-width="2" stroke-linejoin="round"/>
  <path d="M24 34v-6a9 9 0 0 1 18 0v6" fill="none" stroke="#1f6f5c" stroke-width="4" stroke-linecap="round"/>
  <rect x="20" y="33" width="26" height="20" rx="3" fill="#2a9d7f" stroke="#1f6f5c" stroke-width="2"/>
  <circle cx="33" cy="41" r="3" fill="#0f3d33"/>
  <path d="M33 43v5" stroke="#0f3d33" stroke-width="2.5" stroke-linecap="round"/>
</svg>
)SVG";
    return svg;
}

}  // namespace qrvn
