/*
 * Tracks the ports on the current depth-first path while a boost search runs. Discovering a port
 * pushes it and finishing it pops it, so the stack mirrors the search. When a port of another
 * subsystem finishes, the path from the traced block to it goes to the sink as a signal edge.
 */
#pragma once

// Member definitions of ConnectivityTracer, included where the walked graph
// types are known. Private to the library.

#include "conn_debug.h"
#include "connectivity_tracer.h"
#include "dk/sysarch/architecture_connectivity_graph.h"
#include "dk/sysarch/graph_utils.h"
#include "dravnik/dk_block.h"
#include "dravnik/dk_port.h"

namespace dk::sysarch {

template <class WalkedGraph>
ConnectivityTracer<WalkedGraph>::ConnectivityTracer(const BlockConnectivityGraph& graph,
                                                    ArchitectureConnectivityGraph& sink,
                                                    const DKObject* start)
    : graph_(&graph),
      sink_(&sink),
      tracedBlock_(start != nullptr && start->getObjectKind() == DK_BLOCK_OBJECT
                       ? static_cast<const DKBlock*>(start)
                       : nullptr) {}

template <class WalkedGraph>
void ConnectivityTracer<WalkedGraph>::discover_vertex(Vertex u, const WalkedGraph& walked) {
  TW_CONN_DEBUG(L"Discovering vertex: " + graph_->getVertexDisplayName(u));
  const DKObject* object = walked[u].object;
  if (object->getObjectKind() == DK_PORT_OBJECT)
    path_.push_back(static_cast<const dkPort*>(object));
}

template <class WalkedGraph>
void ConnectivityTracer<WalkedGraph>::finish_vertex(Vertex u, const WalkedGraph& walked) {
  TW_CONN_DEBUG(L"Finishing vertex: " + graph_->getVertexDisplayName(u));
  const DKObject* object = walked[u].object;
  if (object->getObjectKind() != DK_PORT_OBJECT) return;
  const auto* port = static_cast<const dkPort*>(object);
  const DKBlock* owner = port->getGrOwnerBlock();
  // Ports of the traced block and of blocks that are not subsystems stay on the path but never
  // become a destination.
  if (owner != nullptr && owner != tracedBlock_ && isSubsystemBlock(owner)) destinationPort_ = port;
  if (destinationPort_ != nullptr) {
    if (const dkPort* source = findSourcePortOnPath()) {
      sink_->addSignalEdge(source, destinationPort_, path_);
    }
    destinationPort_ = nullptr;
  }
  // Popped last, so the path handed to the sink still ends with this port. Only ports get here,
  // matching the push on discovery.
  path_.pop_back();
}

template <class WalkedGraph>
const dkPort* ConnectivityTracer<WalkedGraph>::findSourcePortOnPath() const {
  if (tracedBlock_ == nullptr) return nullptr;
  // Searched from the start of the path: with ports A1, B1, A2, C1 and traced block A, the source
  // is A1, not A2.
  for (const dkPort* port : path_) {
    if (port->getGrOwnerBlock() == tracedBlock_) return port;
  }
  return nullptr;
}

}  // namespace dk::sysarch
