// zavRefResource: base of every GPU resource the render state creates
// (textures, vertex and index buffers, render targets, occlusion queries).
//
// A resource links itself into the render state's list for its kind when it
// is made (newest first) and unlinks when it is destroyed; the lists are what
// the statistics overlay counts. Ownership is by reference count:
//
//   zavRHITexture *t = rhiState->CreateTexture(...);   // count 0
//   t->AddRef();
//   ...
//   t->Release();                                      // deleted at 0
#pragma once

#include "framework/linkList.h"
#include "framework/refCount.h"

class zavRefResource : public zavRefCountObject {
public:
    explicit zavRefResource(zavLinkList<zavRefResource> &head) {
        m_node.SetOwner(this);
        m_node.AddToFront(head);
    }
    ~zavRefResource() override {
        m_node.Remove();
        zavCheck(m_refCount == 0);
    }

    zavLinkList<zavRefResource> m_node;
};
