#pragma once
// A password held in memory must not leave the process: not in a core dump, not in memory
// handed back to the allocator.
#include <string>

namespace qrvn {

// From now on the process leaves no core dump and other processes of the user cannot
// read its memory.
void ProtectSecrets();
// Overwrites the text's bytes before it is emptied.
void WipeSecret(std::string& s);

}  // namespace qrvn
