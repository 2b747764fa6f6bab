// Media optimisation: for now only what the encoded-frame callback calls.
#include "media_optimization.h"

#include "critical_section_scoped.h"

namespace lvx_engine {

VCMMediaOptimization::VCMMediaOptimization(int32_t id)
    : _lock(CriticalSectionWrapper::CreateCriticalSection()),
      _id(id),
      _dropper(nullptr),
      _lossProtLogic(nullptr),
      _contentMetrics(nullptr),
      _qmSelect(nullptr),
      _statsStartTime(0)
{
}

VCMMediaOptimization::~VCMMediaOptimization()
{
  delete _lock;
}

void VCMMediaOptimization::SetDropFrameNew(int32_t drop)
{
  CriticalSectionScoped cs(_lock);
  _dropFrameNew = drop;
}

int32_t VCMMediaOptimization::GetDropFrameNew()
{
  CriticalSectionScoped cs(_lock);
  return _dropFrameNew;
}

void VCMMediaOptimization::UpdateIncomingFrameRate()
{
  CriticalSectionScoped cs(_lock);
}

int32_t VCMMediaOptimization::UpdateWithEncodedData(int32_t, FrameType)
{
  CriticalSectionScoped cs(_lock);
  return 0;
}

bool VCMMediaOptimization::DropFrame()
{
  CriticalSectionScoped cs(_lock);
  return false;
}

}  // namespace lvx_engine
