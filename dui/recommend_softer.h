#pragma once
// The record lives with the program list of the online services.

#include "assist/recommend_softer.h"
