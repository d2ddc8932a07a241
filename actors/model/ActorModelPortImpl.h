#pragma once

// The actor model's part of the actors' port (templates and postures, assembly headers, sub-part
// records and the studio's texture files), installed by ActorModelInit; the actors in the world
// will derive their port from it.
#include "base/ports/ActorsPort.h"

class CActorModelPort : public CNullActorsPort {
public:
    const CPosture* PostureLookup(uint32_t nAtom) override;
    bool TemplateParentArrays(uint32_t nAtom, TemplateArrays& out) override;
    void DropTemplate(uint32_t nAtom) override;
    void DropPosture(uint32_t nAtom) override;
    void DropAllTemplates() override;
    void DropAllPostures() override;
    void ProvideTemplate(uint32_t nAtom) override;
    void ProvidePosture(uint32_t nAtom) override;
    bool CompileTemplateForEditor(uint32_t nAtom, void* pEditor) override;
    bool CompilePostureForEditor(uint32_t nAtom, void* pEditor) override;
    bool ParseAssemblyHeader(CAssembly& assembly, const char* pszText) override;
    bool SubPartFromPackage(SubPartMesh& part, const uint8_t* pData, size_t nLength,
                            size_t& nUsed) override;
    bool GetTcfPath(const std::string& strName, std::string& strPath) override;
    bool LoadVTGFile(const char* pszPath, CComponentImage& image) override;
    // The actor studio: its in-studio flag, and its leave step for the scene's LeaveSpace.
    bool StudioOpen() override;
    void LeaveStudio() override;
    // The studio's part adjustment and sub-part deletion, run modally.
    void StudioDlg(EStudioDlg dlg) override;
    // The studio's soul (the soul choice's answer).
    void SetStudioSoul(const std::string& strSoul) override;
};

void InstallActorModelPort();
void RemoveActorModelPort();
