// The identity files as they may be found: an old SIG.DAT and a signature file of any
// bytes, and the "Personas" block of a hand-edited settings file, read and asked the
// way composition asks.
#include "compose/identity/IdentityBlock.h"
#include "compose/identity/Personas.h"
#include "compose/identity/Signatures.h"
#include "content/MsgFields.h"
#include "fuzz/FuzzFiles.h"

#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEmptyDir(FuzzDir());
    const std::string path = FuzzDir() + "/SIG.DAT";
    FuzzWriteFile(path, data, size);

    for (const SigDatRecord& record : SigDatImport(path)) {
        if (record.name.empty())
            __builtin_trap();
    }
    std::string text;
    if (!ReadSignatureFile(path, text) || text.size() > 2 * kMaxSignatureFileChars)
        __builtin_trap();
    // Line ends come out as CR LF pairs only.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            __builtin_trap();
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            __builtin_trap();
    }

    const std::string block(reinterpret_cast<const char*>(data), size);
    IsXmlBlockDamaged(block);
    Personas personas;
    personas.Load(block.c_str());
    std::set<std::string> names;
    personas.CollectFieldNames(names);
    for (Persona& persona : personas.List()) {
        if (persona.GetTypes() > kPersonaUseMask)
            __builtin_trap();
        for (int32_t kind = -1; kind <= 5; ++kind) {
            MsgFields fields;
            persona.ApplyToMessage(kind, kind % 2 == 0, fields);
            persona.CollectFieldNames(kind, names);
        }
        persona.GetMailServer();
        personas.IsSignatureUsed(persona.GetNewSignature());
    }
    return 0;
}
