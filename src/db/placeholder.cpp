#include "jet/error.h"
