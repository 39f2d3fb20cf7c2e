// Ids of the library's own string resources.
#pragma once

#define IDS_CREATE_LIB_FAILED 1
