#pragma once

// The scene's records as lower code hands them over and gets them back through the port: a
// CSceneEntry becomes one 92-byte record and back. A marker's group length rides in the entry's
// texture-or-colour value, so that entries read from the temporary buffer go back whole.
#include <optional>

#include "base/ports/SceneRecords.h"
#include "scene/ScenePolygon.h"

// Nothing for an entry that has no record of its own (the end of a region group).
std::optional<ScenePolygon> EntryRecord(const CSceneEntry& entry);
CSceneEntry RecordEntry(const ScenePolygon& rec);
