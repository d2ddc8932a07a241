#pragma once

// The reader of rich text files the room dialogs' rich edit shows: groups, paragraphs and line
// breaks, tabs, bold, italic, underline, text colours from the colour table, 1252 bytes and
// Unicode characters with their fallback. Every other control word and destination is skipped.
// A text that does not start with "{\rtf" is plain 1252 text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Deeper nesting and larger files are refused: both come from outside.
inline constexpr int kRichTextMaxDepth = 256;
inline constexpr size_t kRichTextMaxBytes = size_t(16) << 20;

struct CRichTextRun {
    std::string m_strText;  // UTF-8; '\n' is a line break inside the paragraph, '\t' a tab
    bool m_bBold = false;
    bool m_bItalic = false;
    bool m_bUnderline = false;
    std::optional<uint32_t> m_colour;  // r | g << 8 | b << 16; none: the control's own
    bool operator==(const CRichTextRun&) const = default;
};

struct CRichTextParagraph {
    std::vector<CRichTextRun> m_runs;
};

struct CRichTextDoc {
    std::vector<CRichTextParagraph> m_paragraphs;
    bool m_bRich = false;
    // Paragraphs joined by '\n'.
    std::string PlainText() const;
};

// A plain 1252 text as paragraphs, one per line.
CRichTextDoc PlainRichText(std::string_view data);
// Nothing for a text nested too deeply or too large; strError says why.
std::optional<CRichTextDoc> ReadRichText(std::string_view data, std::string* pstrError = nullptr);
// The whole file; nothing when it cannot be read or is refused (strError says why).
std::optional<CRichTextDoc> ReadRichTextFile(const std::filesystem::path& path,
                                             std::string* pstrError = nullptr);
