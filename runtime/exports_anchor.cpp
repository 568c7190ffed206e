// libvantrel.so is its core archive linked whole; the version script picks the exports.
