#pragma once

// The studio's messages to a bound renderer plug-in about an actor's parts: each part's size and
// origin from the actor's template in a cleared sub-part block. Nothing happens while no plug-in
// is bound. Main thread only.
class CActor;

// Every part of the actor's template (after its parts were copied and its template applied).
void SendPartShapesToPlugin(CActor* pActor);
// Every part that has a plug-in object: the shapes again after the adjustment dialog's Cancel.
void ResendSubPartData(CActor* pActor);
