#pragma once
// Byte order lives at the bottom, beside the header probes, so that every
// reader of a file's bytes, the probes among them, spells it once.
#include "platform/picture_header/byte_order.h"
