namespace velmora_gui {}
