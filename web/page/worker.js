// The worker: the WebAssembly core (VarnokCore, defined above this in the
// same script) answers the page's calls off the main thread. A message is
// {id, call, args}; the answer {id, result} or {id, error}, always to the
// page. Bytes go both ways as transferred buffers. The page's file readers
// send their files' bytes here straight, each over a port of its own.
'use strict';
// The open images, by number: {name, bytes}, the bytes as read or as the
// last edit wrote them; each call copies its image into the module's memory.
// The core warms up first (its calls run on made disks), before any call
// of the page's is answered.
const ready = VarnokCore().then((core) => {
  Object.assign(core, { images: new Map() });
  core.warm();
  return core;
});
let nextImage = 1;
const transfers = (value, out) => {
  if (value instanceof Uint8Array) out.push(value.buffer);
  else if (Array.isArray(value)) value.forEach((v) => transfers(v, out));
  else if (value && typeof value === 'object') Object.values(value).forEach((v) => transfers(v, out));
  return out;
};
const answer = async (event) => {
  if (event.data.reader) {
    event.data.reader.onmessage = answer;
    return;
  }
  const { id, call, args } = event.data;
  try {
    const core = await ready;
    let result;
    if (call === 'openBytes') {
      // A file as read, kept here and given the collection's verdict; one
      // of many, its duplicate keys too.
      const [name, bytes, keys] = args;
      const image = nextImage++;
      core.images.set(image, { name, bytes });
      const started = performance.now();
      const summary = core.summary(image, Boolean(keys));
      // The libraries' own time, apart from the browser's reading.
      result = { image, summary, coreMs: performance.now() - started };
    } else {
      result = core[call](...args);
    }
    self.postMessage({ id, result }, transfers(result, []));
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};
self.onmessage = answer;
