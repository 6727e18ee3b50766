#include "network/http_request.h"
