/*
 * Assembles a doubly recursive function and a counting loop, with labels for a forward and a
 * backward jump.
 */
#include "script/runtime/testing/Programs.h"

#include "script/runtime/MachineLayout.h"

namespace testasm {

std::unique_ptr<CTestRoutine> AssembleFib(uint32_t nName) {
    CAssembler fib(nName, 1, 0);
    int recurse = fib.NewLabel();
    // An n of 2 or more skips the return that leaves the parameter as the result.
    fib.Op(EOp::OpPushParam1).Op(EOp::OpPushInt).Int(2).Jump(EOp::OpBranchGe, recurse);
    fib.Op(EOp::OpRetInPlace);
    fib.Bind(recurse);
    fib.Op(EOp::OpPushParam1).Op(EOp::OpPushInt).Int(1).Op(EOp::OpSub);
    // Called by name, as this routine has no entry address before Finish.
    fib.Call(EOp::OpCall, nName, 1);
    fib.Op(EOp::OpPushParam1).Op(EOp::OpPushInt).Int(2).Op(EOp::OpSub);
    fib.Call(EOp::OpCall, nName, 1);
    fib.Op(EOp::OpAdd).Op(EOp::OpRetTop);
    return fib.Finish();
}

std::unique_ptr<CTestRoutine> AssembleCountLoop(uint32_t nName) {
    CAssembler loop(nName, 1, 2);
    int again = loop.NewLabel();
    loop.Op(EOp::OpSetLocInt).Int(LocalOffset(1)).Int(0);
    loop.Op(EOp::OpSetLocInt).Int(LocalOffset(2)).Int(0);
    loop.Bind(again);
    loop.Op(EOp::OpPushLoc).Int(LocalOffset(2)).Op(EOp::OpPushLoc).Int(LocalOffset(1));
    loop.Op(EOp::OpAdd).Op(EOp::OpPopLoc).Int(LocalOffset(2));
    loop.Op(EOp::OpPushLoc).Int(LocalOffset(1)).Op(EOp::OpPushInt).Int(1).Op(EOp::OpAdd);
    loop.Op(EOp::OpPopLoc).Int(LocalOffset(1));
    loop.Op(EOp::OpPushLoc).Int(LocalOffset(1)).Op(EOp::OpPushParam1);
    // Testing last runs the body at least once: loop(0) adds 0 and returns 0, loop(3) adds 0, 1
    // and 2.
    loop.Jump(EOp::OpBranchLt, again).Op(EOp::OpRetLoc2);
    return loop.Finish();
}

}  // namespace testasm
