#pragma once
// The asset-pack key compiled into the program. Its value comes from the build
// option ZR_ASSET_PACK_KEY; the packer tool writes the shipped pack with it.

#include "AesCtr.h"

namespace gx::packedassets
{
AesKey compiledInKey();
}
