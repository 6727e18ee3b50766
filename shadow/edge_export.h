#pragma once
// The edge library shows only its four drawing and shadow classes; every
// other symbol stays inside it (built with hidden visibility).

#define LUMO_EDGE_API __attribute__((visibility("default")))
