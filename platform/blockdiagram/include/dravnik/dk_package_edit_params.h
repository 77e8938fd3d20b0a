#pragma once

// Edit state of a diagram that decides what a save must write again.
class dkBlockDiagramEditParams {
 public:
  // Set when the diagram part (or a part that must travel with it) changed
  // since the diagram was loaded or last saved; a save clears it.
  bool isBlockDiagramPartDirty() const { return blockDiagramPartDirty_; }
  void setBlockDiagramPartDirty(bool dirty) { blockDiagramPartDirty_ = dirty; }

 private:
  bool blockDiagramPartDirty_ = false;
};
