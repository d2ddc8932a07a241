#pragma once

// The external object of the HTML windows' pages. A user script put into every page defines
// window.external.SendMsg(...) (and any name beginning "sen"), which posts its texts to the
// window as one JSON array of strings through the view's script message handler. What a page posts is
// outside input: it is read here with a checked reader before anything acts on it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The name of the script message handler the user script posts to.
inline constexpr char kExternalHandler[] = "tessarandExternal";
// The message of the program's web-process extension that carries a post of a page's top frame
// to its view: "(ss)", the frame's address and the posted text.
inline constexpr char kExternalMessage[] = "tessarand-external";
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
// The user script of views that take the external object's messages through their script
// message handler, put into every page at its document start: the installer over the handler,
// in the top frame only (a frame of another site inside a page has no business with the
// program).
extern const std::string kExternalUserScript;

// Bounds of one message: more arguments or a longer message is refused whole.
inline constexpr size_t kExternalMaxArgs = 8;
inline constexpr size_t kExternalMaxBytes = 65536;

// The texts of a posted message (UTF-8 JSON: an array of strings, blanks around the parts
// allowed), each in the program's 8-bit text; nothing for anything else.
std::optional<std::vector<std::string>> ReadExternalMessage(std::string_view message);
