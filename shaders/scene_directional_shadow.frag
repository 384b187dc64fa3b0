#version 450
// Opaque casters write depth only.
void main() {}
