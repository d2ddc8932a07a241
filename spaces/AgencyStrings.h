/*
 * Named resource string numbers for the agency code; FillPaints, for one, hands kStrFillingPaints
 * to its busy scope.
 */
#pragma once

// The resource strings of the agency's boxes.
inline constexpr int kStrTextureDepth = 203;
inline constexpr int kStrSpriteName = 538;
inline constexpr int kStrRemoveTexture = 539;
inline constexpr int kStrAgencyMissing = 547;
inline constexpr int kStrAgencyTooLong = 550;
inline constexpr int kStrNoFolder = 551;
inline constexpr int kStrOutfitParts = 740;
inline constexpr int kStrFillingPaints = 906;
