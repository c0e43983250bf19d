// Thumbnails off the page's thread: each picture is decoded straight to
// thumbnail size (turned as its Exif orientation says), so neither a large
// photo nor thousands of small ones hold up the page.
//
// In: {id, file, height}. Out: {id, bitmap} (transferred) or {id} when the
// browser cannot decode the file (the page shows a placeholder).
self.onmessage = async (event) => {
  const {id, file, height} = event.data;
  try {
    const bitmap = await createImageBitmap(file, {resizeHeight: height, resizeQuality: 'medium',
      imageOrientation: 'from-image'});
    self.postMessage({id, bitmap}, [bitmap]);
  } catch {
    self.postMessage({id});
  }
};
