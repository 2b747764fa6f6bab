/*
 * Keeps properties in a fixed in-memory table that the setter fills and the getter copies from.
 * The live entries are the first g_propCount slots, in no fixed order, and each public call
 * touches them under one mutex.
 */
#include <sys/system_properties.h>

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "corvane_platform.h"

/* A handful of properties is all the system reads; a small table serves. */
#define PROPERTY_SLOTS 64

typedef struct {
  char name[PROP_NAME_MAX * 4];
  char value[PROP_VALUE_MAX];
} Property;

static pthread_mutex_t g_propLock = PTHREAD_MUTEX_INITIALIZER;
static Property g_props[PROPERTY_SLOTS];
static int g_propCount;

/* The caller must hold g_propLock; the index is good only until it is unlocked. */
static int FindProperty(const char *name)
{
  for (int i = 0; i < g_propCount; ++i) {
    if (strcmp(g_props[i].name, name) == 0) {
      return i;
    }
  }
  return -1;
}

static void RemoveAt(int index)
{
  /* The last entry fills the gap: with 5 entries, removing index 1 copies slot 4 there and leaves
     4. */
  g_props[index] = g_props[g_propCount - 1];
  --g_propCount;
}

int CorvanePlatform_SetProperty(const char *name, const char *value)
{
  /* These limits make the strcpy calls below fit: 127 bytes for a name, 91 for a value. */
  if (name == NULL || strlen(name) >= sizeof g_props[0].name ||
      (value != NULL && strlen(value) >= PROP_VALUE_MAX)) {
    return -1;
  }
  int result = 0;
  pthread_mutex_lock(&g_propLock);
  int index = FindProperty(name);
  if (value == NULL) {
    if (index >= 0) {
      RemoveAt(index);
    }
  } else if (index < 0 && g_propCount == PROPERTY_SLOTS) {
    /* A full table refuses only new names; known ones can still be changed or removed. */
    result = -1;
  } else {
    if (index < 0) {
      index = g_propCount++;
      strcpy(g_props[index].name, name);
    }
    strcpy(g_props[index].value, value);
  }
  pthread_mutex_unlock(&g_propLock);
  return result;
}

void CorvanePlatform_ClearProperties(void)
{
  pthread_mutex_lock(&g_propLock);
  g_propCount = 0;
  pthread_mutex_unlock(&g_propLock);
}

int __system_property_get(const char *name, char *value)
{
  if (value == NULL) {
    return 0;
  }
  value[0] = '\0';
  if (name == NULL) {
    return 0;
  }
  pthread_mutex_lock(&g_propLock);
  int index = FindProperty(name);
  if (index >= 0) {
    strcpy(value, g_props[index].value);
  }
  pthread_mutex_unlock(&g_propLock);
  return (int)strlen(value);
}
