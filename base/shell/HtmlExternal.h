#pragma once

// The external object of the program's web views' pages. The program's web-process extension
// (webext/PageExtension.cpp) defines window.external.SendMsg(...) (and any name beginning "sen")
// in each page's top frame, which posts its texts to the view as one JSON array of strings with
// the address of the frame that posted. What a page posts is outside input: it is read here
// with a checked reader before anything acts on it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The messages of the program's web-process extension that carry a post of a page's top frame
// to its view, both "(ss)": the frame's address and the posted text. The external object posts
// a JSON array of strings; window.close posts "1" and the page's window.returnValue as text, or
// "0" when it is undefined or null, before it does what it always does.
inline constexpr char kExternalMessage[] = "tessarand-external";
inline constexpr char kPageCloseMessage[] = "tessarand-close";

// Given a poster (an object whose postMessage takes one text), defines window.external: every
// property whose first three characters are "sen" in any case and width is SendMsg, any other
// raises a script error, and a call whose arguments are not all strings posts nothing. Without
// a poster it does nothing.
inline constexpr char kExternalInstaller[] =
    "(function(h){"
    "if(!h)return;"
    "var send=function(){var a=[];"
    "for(var i=0;i<arguments.length;i++){"
    "if(typeof arguments[i]!=='string')return;a.push(arguments[i]);}"
    "h.postMessage(JSON.stringify(a));};"
    "var p=new Proxy({},{get:function(t,n){"
    "if(typeof n!=='string')return undefined;"
    "if(n.slice(0,3).normalize('NFKC').toLowerCase()==='sen')return send;"
    "throw new TypeError('Unknown name: '+n);}});"
    "try{Object.defineProperty(window,'external',"
    "{value:p,configurable:true,writable:true});}catch(x){}"
    "})";
// Given a poster, has window.close post the page's return value first.
inline constexpr char kPageCloseInstaller[] =
    "(function(h){"
    "if(!h)return;"
    "var c=window.close;"
    "window.close=function(){var r=window.returnValue;"
    "h.postMessage((r===undefined||r===null)?'0':'1'+String(r));"
    "return c.call(window);};"
    "})";

// Bounds of one message: more arguments or a longer message is refused whole.
inline constexpr size_t kExternalMaxArgs = 8;
inline constexpr size_t kExternalMaxBytes = 65536;

// The texts of a posted message (UTF-8 JSON: an array of strings, blanks around the parts
// allowed), each in the program's 8-bit text; nothing for anything else.
std::optional<std::vector<std::string>> ReadExternalMessage(std::string_view message);

// Whether two addresses are of one site: the same scheme and, after "//", the same authority
// (user, host and port), both without regard to case. A page that went on to another site
// no longer speaks for the one its window was opened at.
bool ExternalSameSite(std::string_view url, std::string_view opened);
