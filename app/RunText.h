#pragma once
// Texts of the run that its faces read back: the terminal tells a skipped input from the
// file in work, and the run's count from the caption, by these beginnings.
namespace qrvn::app {

namespace RunText {
inline constexpr const char* kFound = "FOUND ";
// Spelled so: people and scripts already look for it.
inline constexpr const char* kAlreadyEncrypted = "ALREADY ENCRYOPTED: ";
inline constexpr const char* kNotEncrypted = "NOT ENCRYPTED: ";
// Why a running copy does not take a file to open: it shows it in its open view already.
inline constexpr const char* kOpenHere = "it has this file open already";
inline constexpr const char* kLogQuestion = "Errors have occurred. Do you want to open the log?";
}  // namespace RunText

}  // namespace qrvn::app
