// The setup files carried inside the program, as Qt resources under the prefix /setup: "EULA"
// (EULA.html, the licence as HTML), "ReleaseNotes" (ReleaseNotes.txt) and "Orvista" (Orvista.msi,
// the package the installer tool reads).
//
// Threads: any thread.
#pragma once

#include <QByteArray>
#include <optional>
#include <string>

namespace orvista {

// Registers the resources with Qt (they live in a static library). Called by the lookups below
// and by TzelSetup::Acquire; call it before opening ":/setup/..." paths directly otherwise.
// Idempotent.
void RegisterSetupResources();

// The bytes of the resource named by a file's base name (the file name without its extension),
// e.g. "EULA"; nullopt when the program carries no resource of that name.
std::optional<QByteArray> SetupResource(const std::string& BaseName);

// The resource's file name (base name plus extension) under /setup, e.g. "EULA.html"; empty when
// there is none.
std::string SetupResourceFileName(const std::string& BaseName);

}  // namespace orvista
