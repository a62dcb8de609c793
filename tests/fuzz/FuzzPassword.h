#pragma once
// The passwords the seed files were made with: a target that used another one would
// never get past the password check or the ZIP check byte.
namespace qrvn::fuzz {

// For encrypted files (5 to 10 characters, no spaces, as the main window allows).
inline constexpr const char* kFilePassword = "Fuzz42!";
// For archives; plain ASCII so that every peer writer stores the same key bytes.
inline constexpr const char* kZipPassword = "zipfuzz1";

}  // namespace qrvn::fuzz
