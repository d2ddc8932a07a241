#pragma once

// The texture picker's start and end: the drag cursor, the no-texture text, the rotator's start
// and the six knob pictures the room dialogs' sliders take.
#include <cstdint>
#include <string>

#include "ui/toolkit/style/UIStyle.h"

int RegisterTexPicker();
int UnregisterTexPicker();
bool TexPickerRegistered();
const std::string& TexPickerNoTextureText();
uint32_t TexPickerDragCursor();

// Knob n (0..5) of the pictures the start loaded: the picture, the source column of its cell
// and its size; a null picture before the start or when the pack lacks it.
struct CTexPickerKnob {
    StyleDIB m_pDIB;
    int32_t m_xSrc = 0;
    int32_t m_nWidth = 0, m_nHeight = 0;
};
CTexPickerKnob TexPickerKnob(int32_t n);
