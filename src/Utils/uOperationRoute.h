#pragma once
// The route of an operation between two locations (the service's
// StartRoute): each step is one request to the registered service (its engine, its
// dialog, a location's job). What it does is picked from what each side can do (its local
// paths), never from what kind of location it is. Between two locations of
// local paths the source's own operation runs; local files go into an archive
// or a server through the target's location, and out of one through the
// source's; what must be packed or unpacked on the way, or cross between two
// archives or servers, goes through the route's one private temporary folder
// (0700, removed however the route ends).
//
// A route is a chain of steps. Each step starts its work (an engine job, an
// archive or FTP worker) and the next step runs from that work's result, on
// the UI thread, so a worker may ask the user mid-step without anything
// waiting for it. The route lives on the heap, holds both sides and owns its
// temporary folder until its last step ends, however it ends.
//
// Thread rules: UI thread only.
#include "Utils/uOperationService.h"

// Starts the route; returns at once. False (nothing started, nothing called)
// when the route lacks a side.
bool RunOperationRoute(TZMOperationRoute route);
