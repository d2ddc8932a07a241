#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/desktop/Automation.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/core/Sysfunc.h"

// The ComDispatch module: automation objects as script values of type COM, the conversions between
// script values and variants, the dispatch records that cache member numbers per class, the member
// access of the runtime (. and .:= and method calls) and the COM table of system functions.
//
// A COM value holds a one-word cell in the thread's heap with the object (0 when empty or
// released) and the number of its class's dispatch record (0 for none). No script creates
// objects (Com and ComGetActive only report the attempt); program code hands them to scripts
// with ComValueFor.

// One per automation class, shared by all its objects; lives until the module ends.
struct ComDispatchRecord {
    uint32_t m_nNameAtom = 0;  // display name in Symbols, 0 until first asked for
    // Member atom (the whole atom: the dictionary may grow past 16 bits) to member number.
    std::unordered_map<uint32_t, platform::DISPID> m_members;
};

// The record of a class, made on first use; *pnIndex gets the number a COM value holds.
ComDispatchRecord* ComDispatchRecordFor(const platform::GUID& clsid, uint32_t* pnIndex = nullptr);
// The record a COM value's number names, or null.
ComDispatchRecord* ComDispatchRecordAt(uint32_t nIndex);
// The display name of a record's class: its ProgID, else its braced class id, else "<unknown>".
std::string ComObjectName(uint32_t nIndex);

// A COM value holding the object (a reference is taken and released when the value is released
// or no longer reached) with the record of its class.
CPoly ComValueFor(RuntimeThread& thread, platform::IDispatch* pObject, const platform::GUID& clsid);

// Script value to variant: false for NIL, INSTANCE, VECTOR, COM, COLOR and POINTER (the variant
// stays empty). Texts longer than 3,999 characters are cut there.
bool PolyToVariant(const CPoly& value, platform::VARIANT& variant);
// Variant to script value in the thread's heap: false (value unchanged) for types without a
// script form; any array gives true and leaves the value as it is.
bool VariantToPoly(RuntimeThread& thread, const platform::VARIANT& variant, CPoly& value);

// The member number of a name on the object, or -1; failures are not remembered.
platform::DISPID ComGetIDsOfNames(const CPoly& com, uint32_t nMember);
// The report of a failed call: pArgs are the nArgs values given after the member name, nArgErr
// the failing argument's place in the variant array (last argument first).
void ComInvokeError(const CPoly& com, SysfuncHandler pHandler, uint32_t nMember,
                    platform::HRESULT hr, uint32_t nArgErr, const CPoly* pArgs, uint32_t nArgs,
                    const platform::EXCEPINFO* pExcepInfo);
// "Com(%s).%s not found", cut to 127 characters.
void ComMemberNotFound(const CPoly& com, uint32_t nMember);

CPoly SfComGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfComPut(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// Variadic: (com, #method, arguments...).
CPoly SfComCall(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

std::span<SysfuncRecord> ComSysfuncTable();

// Registers the COM table, binds the IDispatch and IUnknown describers and installs the
// runtime's method call. Returns 1.
int ComDispatchInit();
// The members of a COM value as the instructions . and .:= reach them: ComGet and ComPut, with
// their reports.
CPoly ComMemberGet(const CPoly& com, uint32_t nMember);
void ComMemberPut(const CPoly& com, uint32_t nMember, const CPoly& value);
// The collector's release of an object no COM value reaches any more (0 is no object).
void ComReleaseObject(uint64_t nObject);
// Empties the records (their atoms end with the symbol dictionary); returns 1.
int ComDispatchExit();
