#pragma once

// The files of the posture and face editors: a POSTURE text of the actor's face or of all its
// joints, loading such a file onto the actor, and saving it with its ".thumb" picture into the
// showcase folder "Expressions\" or "Postures\".
#include <cstdint>
#include <string>

#include "actors/model/studio/EditorView.h"

class CActor;

enum class EEditorKind { Face, Posture };

// Readers take at most this many bytes of a file.
inline constexpr size_t kPostureFileMax = 31999;

// Both texts write a quotation mark or control character of the name as "_", so that the
// file loads again.
// The face text: name, the four eye lines from the face control fields, then one line per muscle
// row with an index, in table order.
std::string FaceFileText(const std::string& strName);
// The posture text: name, then every joint of the actor in template order, angles above 359
// lowered by 360.
std::string PostureFileText(CActor* pActor, const std::string& strName);

// The base name of a path (no folder, no extension), folders by "\" or "/".
std::string EditorFileBaseName(const std::string& strPath);

// A posture or expression text applied to the actor as LoadEditorFile applies a file's text:
// false, with the actor unchanged, for a refused text or one that does not compile.
bool ApplyEditorText(EEditorKind kind, CActor* pActor, const std::string& strText);

// Loads a posture or expression file onto the actor: strName gets the base name; at most
// kPostureFileMax bytes are read; a face text beginning with a digit is refused. A text that
// compiles is applied, the actor flagged for update and its parts recomputed. False when
// nothing was applied (the actor is then unchanged).
bool LoadEditorFile(EEditorKind kind, CActor* pActor, const std::string& strPath,
                    std::string& strName);

// Whether the name makes a file name of its own once made valid: not empty, not only dots and
// blanks.
bool EditorNameUsable(const std::string& strName);

enum class EEditorSave { Saved, NoFolder, BadName, FileError };
// Saves strText as <name>.post into the kind's showcase folder. No folder in the showcase list:
// problem 1144. The name is made a valid file name; one left empty is refused. The file is
// made new or emptied under an exclusive lock; a file error is shown and nothing is written.
// With bThumb, "<name>.thumb" is rendered from the actor with the view, and the folder's
// showcase reloads it when it existed before.
EEditorSave SaveEditorFile(EEditorKind kind, CActor* pActor, const std::string& strName,
                           const std::string& strText, bool bThumb, const CEditorView& view);
