#include "link/CCmdError.h"
#include "link/VendorCommandSupport.h"
#include "link/VendorCommands.h"

namespace vendor {

bool ReadImageBlock(CCommandObject& device, CMsgBuffer& block) {
  CCDB_Read cdb{0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  detail::SetLength(cdb, block.Size());
  try {
    device.ReadData(cdb, block);
    return false;
  } catch (const CCmdError& error) {
    // A short transfer is the normal end of the data: the sense data carry
    // the incorrect-length indicator and the residue. A residue beyond what
    // was asked for is not an end of data but a broken answer.
    if (!error.Ili() || error.Information() > block.Size()) {
      throw;
    }
    block.Resize(block.Size() - error.Information());
    return true;
  }
}

void ReadImageData(CCommandObject& device, const ImageBlockSink& sink, bool& endOfPage) {
  endOfPage = false;
  while (!endOfPage) {
    auto block = std::make_unique<CMsgBuffer>(kImageBlockSize);
    endOfPage = ReadImageBlock(device, *block);
    sink(std::move(block));
  }
}

}  // namespace vendor
