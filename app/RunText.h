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
// Why it does not take a file to open under its password.
inline constexpr const char* kNotItsPassword = "its password does not open this file";
inline constexpr const char* kLogQuestion = "Errors have occurred. Do you want to open the log?";
// Asked instead when no file failed but some were not processed as asked (saved under
// another name, or their input is still there).
inline constexpr const char* kLogNotesQuestion =
    "Not every file was processed as asked. Do you want to open the log?";

// The integration is in place: what to do with it next.
inline constexpr const char* kInstalled =
    "Quorvane Encryptor, Successfully installed! Select files or folders in your file manager "
    "and choose ENCRYPT or DE-CRYPT from their menu (Scripts in Nautilus and Caja); open a "
    ".QRVN file to decrypt it. A running Thunar shows the actions after it restarts.";

// Said before the password is asked, when no input could be processed; the reasons
// follow, one line each.
inline constexpr const char* kNoFileFound = "No file found in the paths given.";
// Said below it of each folder given that held no file.
inline constexpr const char* kEmptyFolder = "NO FILE IN THE FOLDER: ";
inline constexpr const char* kNothingToEncrypt = "None of the files given can be encrypted:";
inline constexpr const char* kNothingToDecrypt = "None of the files given can be decrypted:";
// The typed password opens none of the encrypted inputs: nothing ran, it is asked again.
inline constexpr const char* kWrongPassword = "Wrong password";

// An input a stop left as it was, before the run reached it or while it was in work.
inline constexpr const char* kStoppedBefore = "STOPPED BEFORE IT WAS PROCESSED: ";

// Why an input was not processed, when the file system said so.
inline constexpr const char* kNoSpace = "NOT PROCESSED, NO SPACE LEFT ON THE DEVICE: ";
inline constexpr const char* kTooLarge = "NOT PROCESSED, FILE TOO LARGE FOR THE SIZE LIMIT: ";
inline constexpr const char* kNameTooLong = "NOT PROCESSED, NAME TOO LONG: ";
// The result is in place, and the input beside it could not be removed.
inline constexpr const char* kOriginalNotRemoved =
    "ENCRYPTED, BUT THE ORIGINAL COULD NOT BE REMOVED: ";
inline constexpr const char* kEncryptedNotRemoved =
    "DECRYPTED, BUT THE ENCRYPTED FILE COULD NOT BE REMOVED: ";
// The result is in place, but its folder could not be made durable: the input is kept.
inline constexpr const char* kOriginalKeptUnflushed =
    "ENCRYPTED, BUT THE FOLDER COULD NOT BE FLUSHED, THE ORIGINAL IS KEPT: ";
inline constexpr const char* kEncryptedKeptUnflushed =
    "DECRYPTED, BUT THE FOLDER COULD NOT BE FLUSHED, THE ENCRYPTED FILE IS KEPT: ";
// The input was changed or replaced after it was read: the result of what was read is in
// place, and the newer input stays beside it.
inline constexpr const char* kChangedInWork =
    "FILE CHANGED WHILE IN WORK, KEPT BESIDE ITS RESULT: ";
// The result is in place; the input was gone when its turn to be removed came.
inline constexpr const char* kRemovedMeanwhile = "REMOVED BY ANOTHER PROGRAM MEANWHILE: ";
// Another copy of the program, running in the same folder, is working on the input.
inline constexpr const char* kInWorkElsewhere = "IN WORK BY ANOTHER RUN: ";
// A stored name that runs take for their own files: the result is saved under another.
inline constexpr const char* kRunsOwnName = "NAME RESERVED FOR THE PROGRAM'S OWN FILES: ";
// A name longer than the header holds, given a name that will not bring it back.
inline constexpr const char* kNameKeptInPart = "NAME KEPT ONLY IN PART: ";
// A hidden file that the encrypted file's own name did not announce, refused.
inline constexpr const char* kHiddenNameRefused = "NOT DECRYPTED, HIDDEN NAME REFUSED: ";
// Why the hidden-name question is asked, said with it.
inline constexpr const char* kHiddenWhy = "a hidden file can be run by the system or hide from you";
// A link is never followed: what it points to is not the file the person chose.
inline constexpr const char* kSymbolicLink = "NOT PROCESSED, SYMBOLIC LINK: ";
}  // namespace RunText

}  // namespace qrvn::app
