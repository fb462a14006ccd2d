// The mount's own folder in the user's state directory ($XDG_STATE_HOME/parlane/mount/,
// ~/.local/state when the variable is unset), one sub-folder per device: the copies of
// files not yet sent, and the overlay of names and times (overlay.h). Every folder is
// made private (0700); a file is replaced whole through a temporary name, so that a
// killed mount leaves either the old or the new one.
#pragma once

#include <string>

namespace mount {

// The mount's folder in the state directory, without making it.
std::string StateFolder();

// The sub-folder name of a device: its path with '/' and '%' written as %2F and %25,
// so that every device has a folder of its own ("/dev/ttyUSB0" gives "%2Fdev%2FttyUSB0").
std::string DeviceFolderName(const std::string& device);

// Makes path and every missing folder above it (each new one 0700) and makes path itself
// 0700. Raises filer::EInOutError.
void MakePrivateFolder(const std::string& path);

// Writes text into path through path + ".new", renamed over path (synced first when
// durable, and the folder after the rename, so that it also outlives a power cut). Raises
// filer::EInOutError, leaving what was at path.
void ReplaceFile(const std::string& path, const std::string& text, bool durable = true);

// The whole file at path; nothing when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* text);

}  // namespace mount
