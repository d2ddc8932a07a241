/*
 * Cuts a text into paragraphs at each "\n" and wraps them one after another, word by word, into
 * one shared list of lines. Each paragraph adds at least one line, so blank lines in the text
 * survive, while an empty text gives no lines. StripMnemonics works on its own.
 */
#include "ui/toolkit/text/StaticTextLayout.h"

namespace {

// Greedy wrapping: a word joins the current line while the joined text, blanks included, is at
// most cx wide. With 1 unit per character and cx 5, "aa bb cc" gives "aa bb" (5 fits) and "cc" (8
// would not).
void WrapParagraph(std::string_view strPara, int32_t cx, const TextWidthFn& fnWidth,
                   std::vector<std::string>& lines) {
    std::string strLine;
    bool bLineStart = true;
    size_t i = 0;
    while (i < strPara.size()) {
        size_t nWord = strPara.find_first_not_of(' ', i);
        if (nWord == std::string_view::npos) {
            // Added without measuring, so these blanks can take a line past cx but never start a
            // new one.
            strLine.append(strPara.substr(i));  // trailing blanks show nothing
            break;
        }
        size_t nEnd = strPara.find(' ', nWord);
        if (nEnd == std::string_view::npos) nEnd = strPara.size();
        std::string_view blanks = strPara.substr(i, nWord - i),
                         word = strPara.substr(nWord, nEnd - nWord);
        std::string strTry = strLine;
        strTry.append(blanks).append(word);
        // The paragraph's first word is taken unmeasured; otherwise one wider than cx would push
        // an empty line before itself.
        if (bLineStart || fnWidth(strTry) <= cx) {
            strLine = std::move(strTry);
        } else {
            lines.push_back(std::move(strLine));
            // Only the word starts the new line, which drops the blanks at the break.
            strLine.assign(word);
        }
        bLineStart = false;
        i = nEnd;
    }
    // Runs for an empty paragraph too, which gives the blank line.
    lines.push_back(std::move(strLine));
}

}  // namespace

std::vector<std::string> WrapStaticText(std::string_view strText, int32_t cx,
                                        const TextWidthFn& fnWidth) {
    std::vector<std::string> lines;
    if (strText.empty()) return lines;
    size_t nStart = 0;
    while (true) {
        size_t nEnd = strText.find('\n', nStart);
        std::string_view para = strText.substr(
            nStart, nEnd == std::string_view::npos ? std::string_view::npos : nEnd - nStart);
        if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
        WrapParagraph(para, cx, fnWidth, lines);
        // Tested after wrapping, so a text ending in "\n" gets a last empty line: "a\n" gives "a"
        // and "".
        if (nEnd == std::string_view::npos) break;
        nStart = nEnd + 1;
    }
    return lines;
}

// Scans left to right, pairing markers as they come: "A&&B&C" becomes "A&BC".
std::string StripMnemonics(std::string_view strText) {
    std::string strOut;
    strOut.reserve(strText.size());
    for (size_t i = 0; i < strText.size(); ++i) {
        if (strText[i] != '&') {
            strOut += strText[i];
            continue;
        }
        if (i + 1 < strText.size() && strText[i + 1] == '&') {
            strOut += '&';
            ++i;
        }
    }
    return strOut;
}
