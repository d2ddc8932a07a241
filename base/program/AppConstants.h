#pragma once

// Fixed values of the application that several subsystems read.

// The request header line of the community-server requests (log-in, visit notices).
inline constexpr char kClientRequestHeader[] = "velto-Client: ambrix\r\n";

// The scene's default view window (-0.02 to 0.02 both ways) and its near and far distances.
inline constexpr double kViewWindowLeft = -0.02;
inline constexpr double kViewWindowRight = 0.02;
inline constexpr double kViewWindowBottom = -0.02;
inline constexpr double kViewWindowTop = 0.02;
inline constexpr double kViewNear = 10.0;
inline constexpr double kViewFar = 25000.0;

// Picking compares squared distances.
inline constexpr double kPickDistance = 175.0;
inline constexpr double kPickDistanceSquared = kPickDistance * kPickDistance;

// The scale of actor descriptions, with its half and inverse.
inline constexpr double kActorScale = 100.0;
inline constexpr float kActorHalfScale = float(kActorScale / 2.0);
inline constexpr float kActorInvScale = float(1.0 / kActorScale);
