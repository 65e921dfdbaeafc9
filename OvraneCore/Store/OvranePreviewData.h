#pragma once

#include "Persistence/ModelContainer.h"

#include <memory>

class ModelContext;

// A small fixed catalogue in a store held in memory, for the design previews of views: one
// library, one object in it, one print record of the object and one tag. It never touches the
// user's store.
namespace OvranePreviewData {

// A new in-memory container holding the sample catalogue, already saved. Stops the process
// when the container cannot be made.
std::unique_ptr<ModelContainer> makeContainer();

// Inserts the four sample records into the context and saves it (a failed save leaves them
// inserted but unsaved).
void insertSampleData(ModelContext& context);

} // namespace OvranePreviewData
